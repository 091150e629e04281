-- core
print('qb-core: core loaded')
