// Terminal front end.
