-- phone server
print('nl_phone: phone server loaded')
