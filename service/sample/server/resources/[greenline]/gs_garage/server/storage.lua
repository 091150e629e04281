-- garage storage
print('gs_garage: garage storage loaded')
