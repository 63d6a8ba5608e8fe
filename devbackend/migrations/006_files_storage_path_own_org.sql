-- A file row may name only an object of its own organisation: the pipeline reads that object as the
-- service, so a foreign path would copy another organisation's text into this row. A trigger rather than
-- a check, so that rows kept from before stay processable (the pipeline refuses their foreign objects).
create function app.files_storage_path_own_org() returns trigger
language plpgsql set search_path = ''
as $$
begin
  if new.storage_path is not null and app.path_org(new.storage_path) is distinct from new.org_id then
    raise exception using
      errcode = 'check_violation',
      message = 'storage_path must name an object of the file''s own organisation',
      detail = format('storage_path %s is not under %s/', new.storage_path, new.org_id);
  end if;
  return new;
end
$$;

create trigger files_storage_path_own_org
  before insert or update of storage_path, org_id on public.files
  for each row execute function app.files_storage_path_own_org();
