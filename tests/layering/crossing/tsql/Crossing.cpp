// Fixture for the layering check: the translation including a backend.
#  include <odbc_backend/OdbcSession.h>
