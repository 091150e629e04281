-- bodycam
print('my_bodycam: bodycam loaded')
