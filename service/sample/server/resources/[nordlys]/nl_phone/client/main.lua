-- phone client
print('nl_phone: phone client loaded')
