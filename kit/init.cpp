// Window kit start-up.
