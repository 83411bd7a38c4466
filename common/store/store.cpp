// The picture store.
