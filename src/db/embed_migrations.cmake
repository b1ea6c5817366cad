# Writes OUT, a C++ source holding every DIR/*.sql in name order for
# db::EmbeddedMigrations().
file(GLOB files ${DIR}/*.sql)
list(SORT files)
set(body "")
foreach(file IN LISTS files)
  get_filename_component(name ${file} NAME)
  file(READ ${file} sql)
  string(APPEND body "      {\"${name}\", R\"zeq_sql(${sql})zeq_sql\"},\n")
endforeach()
file(WRITE ${OUT}.tmp "#include \"db/migrations.h\"\n\nnamespace db {\n\nconst std::vector<MigrationFile>& EmbeddedMigrations() {\n  static const std::vector<MigrationFile> files = {\n${body}  };\n  return files;\n}\n\n}  // namespace db\n")
file(COPY_FILE ${OUT}.tmp ${OUT} ONLY_IF_DIFFERENT)
