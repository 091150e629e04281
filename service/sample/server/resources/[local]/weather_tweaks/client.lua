-- weather
local enabled = true

CreateThread(function()
  while enabled do
    Wait(1000)
  end
end)
