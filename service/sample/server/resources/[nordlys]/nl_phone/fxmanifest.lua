fx_version 'cerulean'
game 'gta5'

name 'Nordlys Phone'
version '3.1.0'

client_scripts { 'client/*.lua' }
server_scripts { 'server/*.lua' }
