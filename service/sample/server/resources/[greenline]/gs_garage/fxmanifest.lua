fx_version 'cerulean'
game 'gta5'

name 'Greenline Garage'
version '2.0.0'

client_scripts { 'client/*.lua' }
server_scripts { 'server/*.lua' }
