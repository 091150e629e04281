QBShared = {}
