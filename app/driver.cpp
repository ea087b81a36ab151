// Program driver.
