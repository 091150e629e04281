-- Radio client
RegisterCommand('radio', function() TriggerEvent('nl_radio:open') end)
