-- accounts
print('af_banking: accounts loaded')
