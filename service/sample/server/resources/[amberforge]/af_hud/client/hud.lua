-- hud
print('af_hud: hud loaded')
