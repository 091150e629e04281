-- lib
print('ox_lib: lib loaded')
