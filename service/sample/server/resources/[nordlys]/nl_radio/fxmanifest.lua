fx_version 'cerulean'
game 'gta5'
name 'nl_radio'
author 'Nordlys Scripts'
version '1.3.0'
shared_script 'config.lua'
client_scripts { 'client/main.lua', 'client/channels.lua', 'client/legacy_ui.lua' }
server_scripts { 'server/main.lua', 'server/sync.lua' }
