fx_version 'cerulean'
game 'gta5'

name 'My bodycam'
version '0.3.1'

client_scripts { 'client/*.lua' }
server_scripts { 'server/*.lua' }
