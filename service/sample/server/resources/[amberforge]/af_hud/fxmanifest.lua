fx_version 'cerulean'
game 'gta5'

name 'Amberforge HUD'
version '5.1.0'

client_scripts { 'client/*.lua' }
server_scripts { 'server/*.lua' }
