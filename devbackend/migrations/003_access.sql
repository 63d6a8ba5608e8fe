-- Membership helpers run as their owner so that policies on org_members can use them without recursion.
create function app.is_member(p_org uuid) returns boolean
  language sql stable security definer set search_path = ''
  as $$ select exists (select 1 from public.org_members m where m.org_id = p_org and m.user_id = auth.uid()) $$;

create function app.can_manage(p_org uuid) returns boolean
  language sql stable security definer set search_path = ''
  as $$ select exists (select 1 from public.org_members m
                        where m.org_id = p_org and m.user_id = auth.uid() and m.role in ('owner', 'admin')) $$;

-- The organisation named by the first segment of an object path, or null when it is not a UUID.
create function app.path_org(p_name text) returns uuid
  language sql immutable set search_path = ''
  as $$ select case when split_part(p_name, '/', 1) ~* '^[0-9a-f]{8}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{12}$'
                    then split_part(p_name, '/', 1)::uuid end $$;

grant usage on schema app to anon, authenticated;
grant execute on all functions in schema app to authenticated;

alter table public.orgs enable row level security;
alter table public.org_members enable row level security;
alter table public.org_settings enable row level security;
alter table public.files enable row level security;
alter table public.jobs enable row level security;
alter table public.conversation_files enable row level security;
alter table public.model_registry enable row level security;
alter table public.org_tier_caps enable row level security;
alter table public.agent_prompts enable row level security;
alter table storage.objects enable row level security;
alter table storage.buckets enable row level security;

create policy orgs_read on public.orgs for select to authenticated using (app.is_member(id));
create policy members_read on public.org_members for select to authenticated using (app.is_member(org_id));

create policy settings_read on public.org_settings for select to authenticated using (app.is_member(org_id));
create policy settings_write on public.org_settings for update to authenticated
  using (app.can_manage(org_id)) with check (app.can_manage(org_id));

create policy files_all on public.files for all to authenticated
  using (app.is_member(org_id)) with check (app.is_member(org_id));

create policy jobs_read on public.jobs for select to authenticated using (app.is_member(org_id));
create policy jobs_insert on public.jobs for insert to authenticated
  with check (app.is_member(org_id)
              and (created_by is null or created_by = auth.uid())
              and exists (select 1 from public.files f where f.id = file_id and f.org_id = jobs.org_id));

create policy conversation_files_read on public.conversation_files for select to authenticated
  using (app.is_member(org_id));
create policy conversation_files_insert on public.conversation_files for insert to authenticated
  with check (app.is_member(org_id)
              and exists (select 1 from public.files f where f.id = file_id and f.org_id = conversation_files.org_id));
create policy conversation_files_delete on public.conversation_files for delete to authenticated
  using (app.is_member(org_id));

create policy model_registry_read on public.model_registry for select to authenticated using (true);
create policy tier_caps_read on public.org_tier_caps for select to authenticated using (app.is_member(org_id));

create policy agent_prompts_own on public.agent_prompts for all to authenticated
  using (user_id = auth.uid() and app.is_member(org_id))
  with check (user_id = auth.uid() and app.is_member(org_id));

create policy buckets_read on storage.buckets for select to anon, authenticated using (true);
create policy objects_files on storage.objects for all to authenticated
  using (bucket_id = 'files' and app.is_member(app.path_org(name)))
  with check (bucket_id = 'files' and app.is_member(app.path_org(name)));
create policy objects_logos_read on storage.objects for select to anon, authenticated
  using (bucket_id = 'org-logos');
create policy objects_logos_insert on storage.objects for insert to authenticated
  with check (bucket_id = 'org-logos' and app.can_manage(app.path_org(name)));
create policy objects_logos_delete on storage.objects for delete to authenticated
  using (bucket_id = 'org-logos' and app.can_manage(app.path_org(name)));

grant usage on schema public to anon, authenticated;
grant usage on schema storage to anon, authenticated;
grant select on public.orgs, public.org_members, public.model_registry, public.org_tier_caps to authenticated;
grant select, update on public.org_settings to authenticated;
grant select, insert, update, delete on public.files to authenticated;
grant select, insert on public.jobs to authenticated;
grant select, insert, delete on public.conversation_files to authenticated;
grant select, insert, update on public.agent_prompts to authenticated;
grant select on storage.buckets to anon, authenticated;
grant select on storage.objects to anon;
grant select, insert, delete on storage.objects to authenticated;
