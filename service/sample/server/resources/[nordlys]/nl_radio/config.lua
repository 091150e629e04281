-- custom: louder radio and more channels for our city
Config = {}
Config.Volume = 0.8
Config.MaxChannels = 200
Config.Locale = 'en'
Config.AllowedJobs = { 'police', 'ambulance', 'mechanic' }
