-- Radio server
RegisterNetEvent('nl_radio:join', function(channel)
  TriggerClientEvent('nl_radio:joined', source, channel)
end)
