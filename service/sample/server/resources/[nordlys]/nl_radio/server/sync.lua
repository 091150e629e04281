-- Channel sync
local members = {}
AddEventHandler('playerDropped', function() members[source] = nil end)
