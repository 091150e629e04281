Config = {}
Config.Locale = 'en'
Config.Debug = false
