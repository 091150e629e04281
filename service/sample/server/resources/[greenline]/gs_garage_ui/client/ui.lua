-- garage ui
print('gs_garage_ui: garage ui loaded')
