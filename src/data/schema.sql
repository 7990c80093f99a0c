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
-- Each key carries the code after a tab (the lowest character that counts in this collation), so
-- the index orders equal values by code and a prefix of a value is a prefix of its key: the
-- matches are read straight from the index in the order the grid shows them, a page at a time,
-- each page starting after the key of the last row shown. The locate statements repeat these
-- expressions exactly; isql-fb (SET PLAN ON) shows each source read in index order, as
--   PLAN (U ORDER IDX_USUARIO_NOME_LOC)
--   PLAN JOIN (P ORDER IDX_USUARIO_PALAVRA_LOC, U INDEX (PK_USUARIO))
-- and what an earlier source found looked up by the user's code, PLAN (Q INDEX (IDX_USUARIO_PALAVRA_COD)).
CREATE INDEX IDX_USUARIO_NOME_LOC ON USUARIO COMPUTED BY ((USU_NOME || ASCII_CHAR(9) || LPAD(USU_COD + 2147483648, 10, '0')) COLLATE UNICODE_CI_AI);
CREATE INDEX IDX_USUARIO_EMAIL_LOC ON USUARIO COMPUTED BY ((USU_EMAIL || ASCII_CHAR(9) || LPAD(USU_COD + 2147483648, 10, '0')) COLLATE UNICODE_CI_AI);
CREATE INDEX IDX_USUARIO_LOGIN_LOC ON USUARIO COMPUTED BY ((USU_USUARIO || ASCII_CHAR(9) || LPAD(USU_COD + 2147483648, 10, '0')) COLLATE UNICODE_CI_AI);

-- Words of the names, for finding "MARIA DA SILVA" by "silva": a row for each word of a name
-- after the first, holding the name from that word on (so that "da sil" finds it too), where in
-- the name it begins, and the whole name, which orders the users who share that text. A word begins after a blank (space,
-- tab, line break) or one of ' ’ - . , / ( ), so "D'ÁVILA" gives "D'ÁVILA" and "ÁVILA". The trigger keeps the rows in
-- step with every change of a name, whoever makes it.
CREATE TABLE USUARIO_PALAVRA (
  UPA_COD   INTEGER NOT NULL,
  UPA_POS   SMALLINT NOT NULL,
  UPA_TEXTO VARCHAR(150) CHARACTER SET UTF8 NOT NULL,
  UPA_NOME  VARCHAR(150) CHARACTER SET UTF8 NOT NULL
);

CREATE INDEX IDX_USUARIO_PALAVRA_COD ON USUARIO_PALAVRA (UPA_COD);

SET TERM ^ ;

-- The name from each word after the first on, at most 150 characters of it, and the position of
-- the word's first character.
CREATE PROCEDURE USUARIO_PALAVRAS (NOME VARCHAR(1000) CHARACTER SET UTF8)
RETURNS (POSICAO SMALLINT, TEXTO VARCHAR(150) CHARACTER SET UTF8)
AS
  DECLARE I INTEGER = 2;
  DECLARE N INTEGER;
  DECLARE C VARCHAR(1) CHARACTER SET UTF8;
  DECLARE P VARCHAR(1) CHARACTER SET UTF8;
BEGIN
  N = CHAR_LENGTH(NOME);
  P = LEFT(NOME, 1);
  WHILE (I <= N) DO BEGIN
    C = SUBSTRING(NOME FROM I FOR 1);
    IF (P IN (' ', ASCII_CHAR(9), ASCII_CHAR(10), ASCII_CHAR(13), '''', '’', '-', '.', ',', '/', '(', ')') AND
        C NOT IN (' ', ASCII_CHAR(9), ASCII_CHAR(10), ASCII_CHAR(13), '''', '’', '-', '.', ',', '/', '(', ')')) THEN BEGIN
      POSICAO = I;
      TEXTO = SUBSTRING(NOME FROM I FOR 150);
      SUSPEND;
    END
    P = C;
    I = I + 1;
  END
END^

CREATE TRIGGER TG_USUARIO_PALAVRAS FOR USUARIO AFTER INSERT OR UPDATE OR DELETE
AS
  DECLARE POSICAO SMALLINT;
  DECLARE TEXTO VARCHAR(150) CHARACTER SET UTF8;
  DECLARE MUDOU BOOLEAN;
BEGIN
  MUDOU = UPDATING AND (NEW.USU_COD IS DISTINCT FROM OLD.USU_COD OR NEW.USU_NOME IS DISTINCT FROM OLD.USU_NOME);
  IF (DELETING OR MUDOU) THEN
    DELETE FROM USUARIO_PALAVRA WHERE UPA_COD = OLD.USU_COD;
  IF (INSERTING OR MUDOU) THEN
    FOR SELECT POSICAO, TEXTO FROM USUARIO_PALAVRAS(LEFT(NEW.USU_NOME, 1000)) INTO :POSICAO, :TEXTO DO
      INSERT INTO USUARIO_PALAVRA (UPA_COD, UPA_POS, UPA_TEXTO, UPA_NOME)
        VALUES (NEW.USU_COD, :POSICAO, :TEXTO, LEFT(NEW.USU_NOME, 150));
END^

SET TERM ; ^

-- The text, then the name, then the code: the users who share a word come by name.
CREATE INDEX IDX_USUARIO_PALAVRA_LOC ON USUARIO_PALAVRA COMPUTED BY ((UPA_TEXTO || ASCII_CHAR(9) || UPA_NOME || ASCII_CHAR(9) || LPAD(UPA_COD + 2147483648, 10, '0')) COLLATE UNICODE_CI_AI);

-- Desks learn at once that another desk changed or deleted a user: the change of a user posts
-- the event USUARIO:<code>, its deletion USUARIO:<code>:EXCLUIDO, delivered when the transaction
-- commits to each desk that registered for it (a desk registers for the user on display).
SET TERM ^ ;

CREATE TRIGGER TG_USUARIO_EVENTOS FOR USUARIO AFTER UPDATE OR DELETE
AS
BEGIN
  IF (DELETING) THEN
    POST_EVENT 'USUARIO:' || OLD.USU_COD || ':EXCLUIDO';
  ELSE
    POST_EVENT 'USUARIO:' || OLD.USU_COD;
END^

SET TERM ; ^
