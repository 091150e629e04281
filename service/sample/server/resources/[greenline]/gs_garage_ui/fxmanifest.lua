fx_version 'cerulean'
game 'gta5'

name 'Greenline Garage UI'
version '2.0.1'

client_scripts { 'client/*.lua' }
server_scripts { 'server/*.lua' }
