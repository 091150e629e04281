-- impound
print('gs_garage: impound loaded')
