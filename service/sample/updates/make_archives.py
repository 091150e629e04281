#!/usr/bin/env python3
"""Writes the sample update archives beside this script, byte for byte the same on every run.

nl_radio_1.4.0_update.zip  the nl_radio update for the sample server's installed 1.3.0
nl_jingles_0.9.0.zip       a resource the catalogue does not know ("Alien Mode")
not_an_archive.zip         text with a .zip name
"""
import pathlib
import zipfile

HERE = pathlib.Path(__file__).resolve().parent
STAMP = (2026, 11, 20, 10, 0, 0)

# An encrypted client file as the platform's escrow ships it: a binary header and NUL bytes.
CHANNELS_1_4 = b"FXAP\x00\x01\x04\x00" + bytes(range(256)) * 2 + b"\x00nl_radio channels 1.4.0"

NL_RADIO = {
    "fxmanifest.lua": (
        "fx_version 'cerulean'\n"
        "game 'gta5'\n"
        "name 'nl_radio'\n"
        "author 'Nordlys Scripts'\n"
        "version '1.4.0'\n"
        "shared_script 'config.lua'\n"
        "client_scripts { 'client/main.lua', 'client/channels.lua', 'client/presets.lua' }\n"
        "server_scripts { 'server/main.lua', 'server/sync.lua' }\n"
    ),
    "config.lua": (
        "Config = {}\n"
        "Config.Volume = 0.5\n"
        "Config.MaxChannels = 500\n"
        "Config.Locale = 'en'\n"
        "Config.AllowedJobs = { 'police', 'ambulance' }\n"
        "Config.EncryptedChannels = { 1, 2, 3 }\n"
    ),
    "client/main.lua": (
        "-- Radio client\n"
        "local open = false\n"
        "RegisterCommand('radio', function()\n"
        "  open = not open\n"
        "  TriggerEvent('nl_radio:toggle', open)\n"
        "end)\n"
        "RegisterKeyMapping('radio', 'Open the radio', 'keyboard', 'F9')\n"
    ),
    "client/channels.lua": CHANNELS_1_4,
    "client/presets.lua": (
        "-- Channel presets, new in 1.4.0\n"
        "Presets = { police = 1, ambulance = 2 }\n"
    ),
    "server/main.lua": (
        "-- Radio server\n"
        "RegisterNetEvent('nl_radio:join', function(channel)\n"
        "  TriggerClientEvent('nl_radio:joined', source, channel)\n"
        "end)\n"
    ),
    "server/sync.lua": (
        "-- Channel sync\n"
        "local members = {}\n"
        "AddEventHandler('playerDropped', function() members[source] = nil end)\n"
        "exports('members', function() return members end)\n"
    ),
}

NL_JINGLES = {
    "fxmanifest.lua": (
        "fx_version 'cerulean'\n"
        "game 'gta5'\n"
        "name 'nl_jingles'\n"
        "version '0.9.0'\n"
        "client_script 'client.lua'\n"
    ),
    "client.lua": "-- Station jingles between songs\nJingles = { 'intro.ogg', 'outro.ogg' }\n",
    "config.lua": "Config = {}\nConfig.Every = 4\n",
}


def write(name, folder, files):
    with zipfile.ZipFile(HERE / name, "w", zipfile.ZIP_DEFLATED) as archive:
        for path, content in files.items():
            info = zipfile.ZipInfo(f"{folder}/{path}", STAMP)
            info.compress_type = zipfile.ZIP_DEFLATED
            info.external_attr = 0o644 << 16
            archive.writestr(info, content.encode() if isinstance(content, str) else content)


if __name__ == "__main__":
    write("nl_radio_1.4.0_update.zip", "nl_radio", NL_RADIO)
    write("nl_jingles_0.9.0.zip", "nl_jingles", NL_JINGLES)
    (HERE / "not_an_archive.zip").write_text("These are release notes, not a ZIP archive.\n")
