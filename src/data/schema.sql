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

-- Firebird reads MAX from a descending index only; MIN uses the primary key.
CREATE DESCENDING INDEX IDX_USUARIO_COD_DESC ON USUARIO (USU_COD);

-- No two users share an e-mail address, also when two desks save at the same moment.
CREATE UNIQUE INDEX IDX_USUARIO_EMAIL ON USUARIO (USU_EMAIL);

CREATE SEQUENCE GEN_USUARIO;
