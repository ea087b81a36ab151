// korvan: picks the front end and runs the program.
int main() { return 0; }
