-- vault
print('rs_heist: vault loaded')
