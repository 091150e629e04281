Config = {}
Config.ImpoundFee = 500 -- custom
Config.Locale = 'en'
Config.Debug = false
