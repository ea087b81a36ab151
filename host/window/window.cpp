// SDL2 window front end.
