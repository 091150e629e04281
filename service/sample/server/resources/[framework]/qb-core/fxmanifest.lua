fx_version 'cerulean'
game 'gta5'

name 'qb-core'
version '1.2.6'

client_scripts { 'client/*.lua' }
server_scripts { 'server/*.lua' }
