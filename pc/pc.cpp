// The PC.
