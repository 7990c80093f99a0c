-- Users of the register. The key comes from GEN_USUARIO; the application checks the required
-- columns before writing and the database refuses what slips past it.
CREATE TABLE USUARIO (
  USU_COD     INTEGER NOT NULL,
  USU_NOME    VARCHAR(150) NOT NULL,
  USU_USUARIO VARCHAR(30),
  USU_SENHA   VARCHAR(10),
  USU_EMAIL   VARCHAR(100) NOT NULL,
  USU_PAINEL  VARCHAR(30) NOT NULL,
  USU_DTCRIA  DATE,
  USU_DTATU   DATE,
  USU_STATUS  VARCHAR(10),
  CONSTRAINT PK_USUARIO PRIMARY KEY (USU_COD)
);

CREATE SEQUENCE GEN_USUARIO;

-- Firebird reads MAX from a descending index only; MIN uses the primary key.
CREATE DESCENDING INDEX IDX_USUARIO_COD_DESC ON USUARIO (USU_COD);

-- No two users share an e-mail address, also when two desks save at the same moment.
CREATE UNIQUE INDEX IDX_USUARIO_EMAIL ON USUARIO (USU_EMAIL);

-- Locate: prefixes of name, e-mail and login, without regard to letter case or accents.
-- The name key carries the code after a tab (the lowest character that counts in this
-- collation), so the index orders equal names by code and a prefix of a name is a prefix of
-- its key: the first 50 matches ordered by name, then code, are read straight from the index.
-- The locate statements repeat these expressions exactly; with the indexes in place,
-- isql-fb (SET PLAN ON) shows for a refresh with a two-letter prefix:
--   PLAN SORT (SORT (USUARIO ORDER IDX_USUARIO_NOME_LOC,
--                    SORT (USUARIO INDEX (IDX_USUARIO_EMAIL_LOC)),
--                    SORT (USUARIO INDEX (IDX_USUARIO_LOGIN_LOC)), USUARIO INDEX (PK_USUARIO)))
-- and, for an e-mail or login prefix shared by many users,
--   USUARIO ORDER IDX_USUARIO_NOME_LOC INDEX (IDX_USUARIO_EMAIL_LOC)
-- and for the count of such matches, USUARIO ORDER IDX_USUARIO_EMAIL_LOC (at most 201 entries).
CREATE INDEX IDX_USUARIO_NOME_LOC ON USUARIO COMPUTED BY ((USU_NOME || ASCII_CHAR(9) || LPAD(USU_COD + 2147483648, 10, '0')) COLLATE UNICODE_CI_AI);
CREATE INDEX IDX_USUARIO_EMAIL_LOC ON USUARIO COMPUTED BY (USU_EMAIL COLLATE UNICODE_CI_AI);
CREATE INDEX IDX_USUARIO_LOGIN_LOC ON USUARIO COMPUTED BY (USU_USUARIO COLLATE UNICODE_CI_AI);
