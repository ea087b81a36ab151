// File selection dialog.
