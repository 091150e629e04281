-- chat
print('chat: chat loaded')
