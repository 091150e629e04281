-- The old radio overlay, replaced by the 1.4.0 keymapping
RegisterCommand('radioui', function() SendNUIMessage({ show = true }) end)
