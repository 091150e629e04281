-- weather
print('weather_tweaks: weather loaded')
