// Machine services.
