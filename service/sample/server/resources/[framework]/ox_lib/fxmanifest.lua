fx_version 'cerulean'
game 'gta5'

name 'ox_lib'
version '3.26.0'

client_scripts { 'client/*.lua' }
server_scripts { 'server/*.lua' }
