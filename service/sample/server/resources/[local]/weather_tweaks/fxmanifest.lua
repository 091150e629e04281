fx_version 'cerulean'
game 'gta5'

name 'Weather tweaks'

client_scripts { 'client/*.lua' }
server_scripts { 'server/*.lua' }
