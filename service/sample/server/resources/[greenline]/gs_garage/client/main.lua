-- garage client
print('gs_garage: garage client loaded')
