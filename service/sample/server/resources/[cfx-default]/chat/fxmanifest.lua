fx_version 'cerulean'
game 'gta5'

name 'chat'
version '1.0.0'

client_scripts { 'client/*.lua' }
server_scripts { 'server/*.lua' }
