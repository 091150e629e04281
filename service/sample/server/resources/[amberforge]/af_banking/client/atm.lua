-- atm
print('af_banking: atm loaded')
