-- heist
print('rs_heist: heist loaded')
