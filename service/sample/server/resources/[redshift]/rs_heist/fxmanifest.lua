fx_version 'cerulean'
game 'gta5'

name 'Redshift Heists'
version '1.0'

client_scripts { 'client/*.lua' }
server_scripts { 'server/*.lua' }
